package {{PACKAGE}};

import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.particles.ParticleTypes;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.Mob;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.phys.AABB;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.LevelTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

    private record Well(ResourceKey<Level> dimension, long until) {
    }

    private static final Map<BlockPos, Well> WELLS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            Snowball projectile = @snowball(serverLevel, player);
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, 1.5F, 1.0F);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onImpact(ProjectileImpactEvent event) {
        Projectile projectile = event.getProjectile();
        if (!@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        BlockPos center = BlockPos.containing(event.getRayTraceResult().getLocation());
        WELLS.put(center, new Well(serverLevel.dimension(), serverLevel.getGameTime() + {{DURATION}}));
        projectile.discard();
    }

    @SubscribeEvent
    public static void onLevelTick(LevelTickEvent.Post event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel) || WELLS.isEmpty()) {
            return;
        }
        long now = serverLevel.getGameTime();
        double radius = {{PULLRADIUS}};
        Iterator<Map.Entry<BlockPos, Well>> wells = WELLS.entrySet().iterator();
        while (wells.hasNext()) {
            Map.Entry<BlockPos, Well> entry = wells.next();
            if (entry.getValue().dimension() != serverLevel.dimension()) {
                continue;
            }
            if (now >= entry.getValue().until()) {
                wells.remove();
                continue;
            }
            Vec3 center = Vec3.atCenterOf(entry.getKey());
            for (Mob mob : serverLevel.getEntitiesOfClass(Mob.class, new AABB(entry.getKey()).inflate(radius))) {
                Vec3 toCenter = center.subtract(mob.position());
                double distance = toCenter.length();
                if (distance > radius) {
                    continue;
                }
                if (distance > 0.5) {
                    mob.setDeltaMovement(mob.getDeltaMovement().add(toCenter.normalize().scale(0.15)));
                    mob.hurtMarked = true;
                }
                if (distance <= 1.5 && now % 20 == 0) {
                    @hurt(mob, serverLevel, serverLevel.damageSources().magic(), (float) {{CENTERDAMAGE}});
                }
            }
            if (now % 5 == 0) {
                serverLevel.sendParticles(ParticleTypes.PORTAL, center.x, center.y, center.z, 20, 0.5, 0.5, 0.5, 0.5);
            }
        }
    }
}
