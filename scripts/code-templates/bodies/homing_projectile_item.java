package {{PACKAGE}};

import java.util.Comparator;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.damagesource.DamageSource;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.monster.Enemy;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.EntityHitResult;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";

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
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, 1.2F, 1.0F);
            projectile.setNoGravity(true);
            projectile.getPersistentData().putBoolean(MARK, true);
            serverLevel.addFreshEntity(projectile);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof Projectile projectile) || !@getBoolean(projectile.getPersistentData(), MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (projectile.tickCount > 200) {
            projectile.discard();
            return;
        }
        double range = {{LOCKRANGE}};
        LivingEntity target = serverLevel.getEntitiesOfClass(LivingEntity.class, projectile.getBoundingBox().inflate(range),
                e -> e instanceof Enemy && e.isAlive() && e.distanceTo(projectile) <= range)
                .stream().min(Comparator.comparingDouble(e -> e.distanceToSqr(projectile))).orElse(null);
        if (target == null) {
            return;
        }
        Vec3 motion = projectile.getDeltaMovement();
        Vec3 wanted = target.getEyePosition().subtract(projectile.position()).normalize().scale(Math.max(motion.length(), 0.6));
        projectile.setDeltaMovement(motion.add(wanted.subtract(motion).scale({{TURNSPEED}})));
        projectile.hurtMarked = true;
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
        if (event.getRayTraceResult() instanceof EntityHitResult entityHit && entityHit.getEntity() instanceof LivingEntity target) {
            DamageSource source = serverLevel.damageSources().thrown(projectile, projectile.getOwner());
            @hurt(target, serverLevel, source, (float) {{DAMAGE}});
        }
        projectile.discard();
    }
}
