package {{PACKAGE}};

import net.minecraft.core.Direction;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.nbt.CompoundTag;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.damagesource.DamageSource;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import @SnowballImport;
«¦import net.minecraft.world.item.Items;»
import net.minecraft.world.entity.projectile.Projectile;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.BlockHitResult;
import net.minecraft.world.phys.EntityHitResult;
import net.minecraft.world.phys.HitResult;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.ProjectileImpactEvent;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MARK = "{{MODID}}_{{NAME}}";
    private static final String BOUNCES = "{{NAME}}_bounces";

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
            projectile.shootFromRotation(player, player.getXRot(), player.getYRot(), 0.0F, (float) {{SPEED}}, 1.0F);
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
        HitResult hit = event.getRayTraceResult();
        int bounces = @getInt(data, BOUNCES);
        if (hit instanceof BlockHitResult blockHit) {
            if (bounces < {{MAXBOUNCES}}) {
                event.setCanceled(true);
                Vec3 motion = projectile.getDeltaMovement();
                Direction.Axis axis = blockHit.getDirection().getAxis();
                Vec3 reflected = switch (axis) {
                    case X -> new Vec3(-motion.x, motion.y, motion.z);
                    case Y -> new Vec3(motion.x, -motion.y, motion.z);
                    case Z -> new Vec3(motion.x, motion.y, -motion.z);
                };
                projectile.setDeltaMovement(reflected.scale(0.8));
                data.putInt(BOUNCES, bounces + 1);
                return;
            }
            projectile.discard();
        } else if (hit instanceof EntityHitResult entityHit && entityHit.getEntity() instanceof LivingEntity target) {
            float damage = (float) (2.0 * Math.pow({{DAMAGEMULT}}, bounces));
            DamageSource source = serverLevel.damageSources().thrown(projectile, projectile.getOwner());
            @hurt(target, serverLevel, source, damage);
            projectile.discard();
        }
    }
}
