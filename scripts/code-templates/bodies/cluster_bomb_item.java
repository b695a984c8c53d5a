package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.nbt.CompoundTag;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.util.RandomSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.Level;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";
    private static final String BOMBLET = "{{NAME}}_bomblet";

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
        CompoundTag data = projectile.getPersistentData();
        if (!@getBoolean(data, MARK)) {
            return;
        }
        if (!(projectile.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        Vec3 at = event.getRayTraceResult().getLocation();
        float subPower = (float) {{SUBPOWER}};
        if (@getBoolean(data, BOMBLET)) {
            serverLevel.explode(projectile.getOwner(), at.x, at.y, at.z, subPower, Level.ExplosionInteraction.TNT);
            projectile.discard();
            return;
        }
        serverLevel.explode(projectile.getOwner(), at.x, at.y, at.z, subPower * 2.0F, Level.ExplosionInteraction.TNT);
        RandomSource random = serverLevel.getRandom();
        int count = {{SUBCOUNT}};
        for (int i = 0; i < count; i++) {
            double tilt = Math.toRadians(random.nextDouble() * {{SPREADANGLE}});
            double yaw = random.nextDouble() * Math.PI * 2.0;
            Snowball bomblet = @snowballAt(serverLevel, at.x, at.y + 0.5, at.z);
            bomblet.setOwner(projectile.getOwner());
            bomblet.shoot(Math.sin(tilt) * Math.cos(yaw), Math.cos(tilt), Math.sin(tilt) * Math.sin(yaw), 0.7F, 0.0F);
            bomblet.getPersistentData().putBoolean(MARK, true);
            bomblet.getPersistentData().putBoolean(BOMBLET, true);
            serverLevel.addFreshEntity(bomblet);
        }
        projectile.discard();
    }
}
